#!/usr/bin/env bash
# Checks the shape of setupw32.exe: a PE32 i386 GUI program with base relocations that imports
# only KERNEL32, USER32, GDI32 and msvcrt, and carries no symbols or debugging sections, and no
# thread-local storage (a TLS directory or .CRT section, which Win32s does not know).
set -u
exe=$1 objdump=$2
fail=0
desc=$(file -b "$exe")
case "$desc" in
  "PE32 executable (GUI) Intel 80386"*) ;;
  *) echo "not a PE32 i386 GUI program: $desc"; fail=1 ;;
esac
headers=$("$objdump" -p "$exe")
dlls=$(printf '%s\n' "$headers" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u | tr '\n' ' ')
for dll in $dlls; do
  case "$dll" in
    KERNEL32.DLL|USER32.DLL|GDI32.DLL|MSVCRT.DLL) ;;
    *) echo "unexpected import: $dll"; fail=1 ;;
  esac
done
if ! "$objdump" -h "$exe" | grep -q '\.reloc'; then
  echo "no base relocations (.reloc section)"; fail=1
fi
if printf '%s\n' "$headers" | grep -q 'RELOCS_STRIPPED'; then
  echo "relocations stripped flag set"; fail=1
fi
if "$objdump" -h "$exe" | grep -q '\.debug'; then
  echo "debugging sections left in: $("$objdump" -h "$exe" | grep -o '\.debug[a-z_]*' | tr '\n' ' ')"; fail=1
fi
if printf '%s\n' "$headers" | grep -q '^Entry 9 0*[1-9a-f]'; then
  echo "a TLS directory: $(printf '%s\n' "$headers" | grep '^Entry 9 ')"; fail=1
fi
if "$objdump" -h "$exe" | grep -q ' \.CRT \| \.tls '; then
  echo "sections of the toolchain's start-up code: $("$objdump" -h "$exe" | grep -o '\.CRT\|\.tls' | tr '\n' ' ')"; fail=1
fi
symbols=$("$objdump" -t "$exe" | grep -c '^\[')
if [ "$symbols" -ne 0 ]; then
  echo "a symbol table of $symbols entries"; fail=1
fi
echo "imports: $dlls"
exit $fail
