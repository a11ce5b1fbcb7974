#!/usr/bin/env bash
# The engine's AVX2 and AVX-512 kernels, as MinGW GCC compiled them, must not move 32- or 64-byte
# vectors with instructions that demand aligned memory: Windows x64 only aligns the stack to 16
# bytes, and GCC cannot realign it there (GCC bug 54412), so an aligned spill faults at random.
#
#   check-vector-moves.sh OBJDUMP "OBJECT;OBJECT;..."   (the kernels' objects are picked out)
set -euo pipefail
objdump="$1"
IFS=';' read -r -a objects <<< "$2"

checked=0
for object in "${objects[@]}"; do
    case "$(basename "$object")" in
        LimiterKernelAvx2.*|LimiterKernelAvx512.*) ;;
        *) continue ;;
    esac
    listing="$("$objdump" -d --no-show-raw-insn "$object")"
    aligned="$(grep -E '\s(vmovap[sd]|vmovdqa(32|64)?|vmovnt(dqa|dq|ps|pd))\s' <<< "$listing" \
               | grep -E '%[yz]mm' | grep -F '(' || true)"
    spills="$(grep -E '%[yz]mm' <<< "$listing" | grep -cE '\(%r(sp|bp)\)' || true)"
    if [ -n "$aligned" ]; then
        echo "FAIL $(basename "$object"): aligned vector moves to or from memory:"
        head -n 20 <<< "$aligned"
        exit 1
    fi
    echo "ok   $(basename "$object"): no aligned 32/64-byte memory moves ($spills vector accesses to the stack, all unaligned forms)"
    checked=$((checked + 1))
done
[ "$checked" = 2 ] || { echo "FAIL expected the AVX2 and AVX-512 kernels' objects, found $checked"; exit 1; }
