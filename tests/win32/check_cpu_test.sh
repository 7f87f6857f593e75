#!/usr/bin/env bash
# The processor check against programs made for it: a PE whose code holds each instruction of a
# table, and copies of install.exe with one later instruction put at the start of its code
# segment. Every instruction of a later processor must be named, with its object for the PE, and
# none of the 80386's (80286's) may be.
#   check_cpu_test.sh CHECK_CPU OBJDUMP INSTALL.EXE
set -u
check=$1 objdump=$2 install_exe=$3
tools=${objdump%objdump}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0

# 32-bit code: the instruction, then "ok" or the name the check must give it.
pe_cases='
movzbl (%eax), %ecx             ok
movsbl %al, %edx                ok
setne %al                       ok
bsf %eax, %ecx                  ok
shld $3, %eax, %edx             ok
rep stosl                       ok
lock incl (%eax)                ok
fldt (%eax)                     ok
fistpll (%eax)                  ok
fucompp                         ok
fsin                            ok
.byte 0x8d, 0x74, 0x26, 0x00    ok
xchg %ax, %ax                   ok
cmove %ecx, %eax                cmove
fcmovb %st(1), %st              fcmovb
fcomi %st(1), %st               fcomi
fucomip %st(1), %st             fucomip
nopw 0x0(%eax,%eax,1)           nopw
nopl 0x0(%eax)                  nopl
cpuid                           cpuid
rdtsc                           rdtsc
cmpxchg8b (%eax)                cmpxchg8b
bswap %eax                      bswap
lock cmpxchg %ecx, (%edx)       cmpxchg
xadd %eax, (%ecx)               xadd
emms                            emms
movss (%eax), %xmm0             movss
fisttpl (%eax)                  fisttpl
ud2                             ud2
endbr32                         endbr32
ret                             ok
'
expected=()
{
  printf '\t.text\n\t.globl _start\n_start:\n'
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    insn=$(sed 's/  .*//' <<<"$line") verdict=${line##* }
    printf '\t%s\n' "$insn"
    [ "$verdict" = ok ] || expected+=("$verdict")
  done <<<"$pe_cases"
} >"$scratch/fixture.s"
"${tools}as" "$scratch/fixture.s" -o "$scratch/fixture.o" || exit 1
"${tools}ld" -e _start -Map "$scratch/fixture.map" "$scratch/fixture.o" -o "$scratch/fixture.exe" || exit 1
out=$("$check" pe "$objdump" "$scratch/fixture.exe" "$scratch/fixture.map")
code=$?
named=$(sed -n 's/^\.text: \([^ ]*\) at 0x[0-9a-f]* in fixture\.o (start+0x[0-9a-f]*): .*/\1/p' <<<"$out" | tr '\n' ' ')
if [ "$named" != "${expected[*]} " ] || [ $code -ne 1 ]; then
  echo "PE: named (exit $code): $named"
  echo "    expected:        ${expected[*]}"
  printf '%s\n' "$out"
  fail=1
fi

# 16-bit code: the bytes, then the name the check must give them ("ok": none).
ne_cases='
0f 01 e0        ok
c8 04 00 00     ok
0f b6 c3        movzbw
66 50           push
0f a0           push
0f 84 00 00     je
64 8b 00        mov
67 8b 00        mov
0f c8           bswap
0f a2           cpuid
'
ne=$(od -An -t u4 -j 60 -N 4 "$install_exe" | tr -d ' ')
table=$(od -An -t u2 -j $((ne + 34)) -N 2 "$install_exe" | tr -d ' ')
shift=$(od -An -t u2 -j $((ne + 50)) -N 2 "$install_exe" | tr -d ' ')
sector=$(od -An -t u2 -j $((ne + table)) -N 2 "$install_exe" | tr -d ' ')
code_at=$((sector << shift))
while IFS= read -r line; do
  [ -n "$line" ] || continue
  bytes=$(sed 's/  .*//' <<<"$line") verdict=${line##* }
  cp "$install_exe" "$scratch/install.exe"
  # shellcheck disable=SC2059
  printf "$(sed 's/\([0-9a-f][0-9a-f]\) */\\x\1/g' <<<"$bytes")" |
    dd of="$scratch/install.exe" bs=1 seek="$code_at" conv=notrunc status=none
  out=$("$check" ne "$objdump" "$scratch/install.exe")
  code=$?
  first=$(grep -m1 ' at 0x0: ' <<<"$out" | sed 's/^segment1: \([^ ]*\).*/\1/')
  if [ "$verdict" = ok ]; then
    if grep -q ' at 0x0: ' <<<"$out"; then echo "NE $bytes: named though 80286 code: $out"; fail=1; fi
  elif [ "$first" != "$verdict" ] || [ $code -ne 1 ]; then
    echo "NE $bytes: expected $verdict at 0x0 (exit 1), got exit $code:"; printf '%s\n' "$out"; fail=1
  fi
done <<<"$ne_cases"
[ $fail -ne 0 ] || echo "every later instruction named, no earlier one"
exit $fail
