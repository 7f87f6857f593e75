#!/usr/bin/env bash
# Checks that the shipped programs run on the processors of their platforms, by disassembling them:
#   check_cpu.sh pe OBJDUMP SETUPW32.EXE LINK.MAP   every code section holds 80386/80387 code only
#   check_cpu.sh ne OBJDUMP INSTALL.EXE             the NE code segments hold 80286 code only
# Wine runs on today's processor and executes whatever is there, so only the file can show this.
# Each instruction outside the set is named with its address and, for the PE, the object file of the
# link map it comes from and the nearest symbol before it.
set -u
mode=${1:-} objdump=${2:-} exe=${3:-}
case "$mode" in
  pe) map=${4:-}; [ -n "$map" ] || { echo "usage: check_cpu.sh pe OBJDUMP EXE MAP" >&2; exit 2; } ;;
  ne) ;;
  *) echo "usage: check_cpu.sh pe|ne OBJDUMP EXE [MAP]" >&2; exit 2 ;;
esac
[ -f "$exe" ] || { echo "no such file: $exe"; exit 1; }

# Integer instructions of the 8086, 80186 and 80286 (real and protected mode), as objdump spells
# them (AT&T), without the operand-size suffix.
BASE_286="aaa aad aam aas adc add and arpl bound call cbtw clc cld cli clts cmc cmp cmps cwtd daa das
dec div enter hlt idiv imul in inc ins int int3 into iret j[a-z]* lahf lar lcall lds leave les lea lgdt
lidt ljmp lldt lmsw lods loop loope loopne lret lsl ltr mov movs mul neg not or out outs pop popa popf
nop push pusha pushf rcl rcr ret rol ror sahf sal sar sbb scas sgdt shl shr sidt sldt smsw stc std sti stos
str sub test verr verw wait fwait xchg xlat xor"
# What the 80386 added to them.
BASE_386="bsf bsr bt btc btr bts cltd cwtl lfs lgs lss movsb[wl] movsw[l] movzb[wl] movzw[l] set[a-z]*
shld shrd jecxz"
# The 80387 and its predecessors: the whole x87 set up to the 387 (fcomi, fcmov and fisttp came later).
BASE_X87="f2xm1 fabs fadd faddp fbld fbstp fchs fclex fnclex fcom fcomp fcompp fcos fdecstp fdisi fndisi
fdiv fdivp fdivr fdivrp feni fneni ffree fiadd ficom ficomp fidiv fidivr fild fimul fincstp finit fninit
fist fistp fisub fisubr fld fld1 fldcw fldenv fldl2e fldl2t fldlg2 fldln2 fldpi fldz fmul fmulp fnop
fpatan fprem fprem1 fptan frndint frstor fsave fnsave fscale fsetpm fsin fsincos fsqrt fst fstcw fnstcw
fstenv fnstenv fstp fstsw fnstsw fsub fsubp fsubr fsubrp ftst fucom fucomp fucompp fxam fxch fxtract
fyl2x fyl2xp1"
# Prefixes objdump writes as words of their own.
PREFIXES="lock rep repz repnz repe repne data16 data32 addr16 addr32 cs ds es fs gs ss"

if [ "$mode" = pe ]; then
  integer="$BASE_286 $BASE_386"
  [ -f "$map" ] || { echo "no link map: $map"; exit 1; }
else
  integer="$BASE_286"
fi

# The sections (PE) or segments (NE) to read: "name file-offset size vma" a line.
regions=()
if [ "$mode" = pe ]; then
  # objdump -h: index name size vma lma offset align, then the flags on the next line.
  mapfile -t regions < <("$objdump" -h "$exe" | awk '
    $1 ~ /^[0-9]+$/ { name = $2; size = $3; vma = $4; off = $6; next }
    name != "" { if ($0 ~ /CODE/) print name, off, size, vma; name = "" }')
else
  ne=$(od -An -t u4 -j 60 -N 4 "$exe" | tr -d ' ')
  word() { od -An -t u2 -j $(($1)) -N 2 "$exe" | tr -d ' '; }
  count=$(word "ne + 28") table=$(word "ne + 34") shift=$(word "ne + 50")
  [ "$shift" -ne 0 ] || shift=9
  for ((i = 0; i < count; i++)); do
    entry=$((ne + table + 8 * i))
    sector=$(word "$entry") length=$(word "$entry + 2") flags=$(word "$entry + 4")
    [ "$length" -ne 0 ] || length=65536
    # Bit 0 of the flags marks a data segment; everything else is code.
    if [ $((flags & 1)) -eq 0 ] && [ "$sector" -ne 0 ]; then
      regions+=("segment$((i + 1)) $(printf '%x %x 0' $((sector << shift)) "$length")")
    fi
  done
fi
[ ${#regions[@]} -gt 0 ] || { echo "no code found in $exe"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
for region in "${regions[@]}"; do
  read -r name off size vma <<<"$region"
  dd if="$exe" of="$scratch/code" bs=1 skip=$((16#$off)) count=$((16#$size)) status=none
  if [ "$mode" = pe ]; then
    machine=(-m i386) adjust=(--adjust-vma=0x$vma)
  else
    machine=(-m i8086) adjust=()
  fi
  "$objdump" -D -b binary "${machine[@]}" "${adjust[@]}" "$scratch/code" >"$scratch/listing" || exit 1
  report=$(awk -v mode="$mode" -v integer="$integer" -v x87="$BASE_X87" -v prefixes="$PREFIXES" -v section="$name" \
      -v map="${map:-}" '
    # Hexadecimal text, with or without 0x, as a number (mawk has no strtonum).
    function hex(s,   i, v) {
      sub(/^ *(0x)?/, "", s); v = 0
      for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return v
    }
    function alternatives(words,   n, list, i, pattern) {
      n = split(words, list, /[ \n]+/)
      for (i = 1; i <= n; i++) if (list[i] != "") pattern = pattern (pattern == "" ? "" : "|") list[i]
      return pattern
    }
    BEGIN {
      # An integer instruction may carry its operand size; an x87 memory form s, l, t or ll.
      ok_integer = "^(" alternatives(integer) ")(b|w|l)?$"
      ok_x87 = "^(" alternatives(x87) ")(s|l|t|ll)?$"
      n = split(prefixes, list, " ")
      for (i = 1; i <= n; i++) prefix[list[i]] = 1
      if (map != "") read_map()
    }
    # The link map: input sections (address, size, object) and data the linker script writes into
    # the code (the constructor lists, as LONG lines), plus the symbols for naming a place.
    function read_map(   line, f, pending) {
      while ((getline line < map) > 0) {
        split(line, f, /[ \t]+/)
        if (line ~ /^ [.][^ ]+$/) { pending = f[2]; continue }   # a long section name: rest follows
        if (pending != "" && line ~ /^[ \t]+0x[0-9a-f]+[ \t]+0x[0-9a-f]+[ \t]+[^ ]/) {
          add_object(pending, f[2], f[3], f[4]); pending = ""; continue
        }
        pending = ""
        if (line ~ /^ [.][^ ]+[ \t]+0x[0-9a-f]+[ \t]+0x[0-9a-f]+[ \t]+[^ ]/) { add_object(f[2], f[3], f[4], f[5]); continue }
        if (line ~ /^[ \t]+0x[0-9a-f]+[ \t]+0x[0-9a-f]+[ \t]+(LONG|SHORT|BYTE|QUAD) /) {
          data_from[++datas] = hex(f[2]); data_to[datas] = hex(f[2]) + hex(f[3]); continue
        }
        if (line ~ /^[ \t]+0x[0-9a-f]+[ \t]+[^ =]+$/ && f[3] !~ /^0x/) {
          sym_at[++syms] = hex(f[2]); sym_name[syms] = f[3]
        }
      }
      close(map)
    }
    # An input section: with -ffunction-sections its name carries that of the function (.text$NAME).
    function add_object(section, address, size, file,   a) {
      a = hex(address)
      if (a == 0 || hex(size) == 0) return
      sub(/.*\//, "", file)
      obj_from[++objs] = a; obj_to[objs] = a + hex(size); obj_name[objs] = file
      obj_function[objs] = section ~ /^[.]text[$.]/ ? substr(section, 7) : ""
    }
    function is_data(a,   i) { for (i = 1; i <= datas; i++) if (a >= data_from[i] && a < data_to[i]) return 1; return 0 }
    function object_of(a,   i) {
      for (i = 1; i <= objs; i++) if (a >= obj_from[i] && a < obj_to[i]) { found = i; return obj_name[i] }
      found = 0
      return "?"
    }
    # The function of the input section just found, else the nearest global symbol in it.
    function symbol_of(a,   i, best, at) {
      if (found == 0) return ""
      if (obj_function[found] != "") return sprintf(" (%s+0x%x)", obj_function[found], a - obj_from[found])
      best = ""; at = -1
      for (i = 1; i <= syms; i++) if (sym_at[i] <= a && sym_at[i] >= obj_from[found] && sym_at[i] > at) { at = sym_at[i]; best = sym_name[i] }
      return best == "" ? "" : sprintf(" (%s+0x%x)", best, a - at)
    }
    # An instruction line: "  addr:<TAB>bytes<TAB>mnemonic operands".
    /^ *[0-9a-f]+:\t/ {
      split($0, part, "\t")
      if (part[3] == "") next                      # the rest of a long instruction bytes
      address = hex(substr(part[1], 1, index(part[1], ":") - 1))
      if (mode == "pe" && is_data(address)) next
      count++
      nw = split(part[3], word, /[ ]+/)
      w = 1
      while (w < nw && (word[w] in prefix)) w++
      m = word[w]; operands = ""
      for (i = w + 1; i <= nw; i++) operands = operands word[i] " "
      why = ""
      if (m !~ ok_integer && m !~ ok_x87) why = m
      else if (m ~ /^nop/ && m != "nop") why = m
      else if (mode == "ne") {
        # 80386 forms a 16-bit disassembly still names with 80286 words: 32-bit registers or operand
        # sizes, the fs and gs segments, and 0F-prefixed jumps with 16-bit displacements.
        if (part[3] ~ /(^| )(data32|addr32|fs|gs)( |$)/ || operands ~ /%e[a-ds][xip]|%e[sd]i|%e[bs]p|%fs|%gs/) why = m " (80386 form)"
        else if (part[2] ~ /^(26 |2e |36 |3e |f0 |f2 |f3 )*0f / && m !~ /^(lgdt|lidt|sgdt|sidt|lldt|sldt|ltr|str|verr|verw|lmsw|smsw|lar|lsl|clts)/) why = m " (0F form of the 80386)"
      }
      if (why != "") {
        bad++
        where = mode == "pe" ? " in " object_of(address) symbol_of(address) : ""
        printf "%s: %s at 0x%x%s: %s\n", section, why, address, where, part[3]
      }
    }
    END { printf "#%d %d\n", count, bad }' "$scratch/listing")
  summary=${report##*#}
  read -r checked bad <<<"$summary"
  # Function names as written in the source (c++filt of the same binutils as objdump).
  printf '%s' "${report%#*}" | { "${objdump%objdump}c++filt" -n 2>/dev/null || cat; }
  echo "$name: $checked instructions checked, $bad outside the set"
  [ "$bad" -eq 0 ] || fail=1
done
exit $fail
