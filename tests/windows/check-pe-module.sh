#!/usr/bin/env bash
# A Windows module as shipped: it imports only Windows' own DLLs (the C and C++ runtimes, winpthread,
# zlib and the image libraries linked in) and exports exactly the given names.
#
#   check-pe-module.sh OBJDUMP MODULE [EXPORT...]   (no export names: exports are not checked)
set -euo pipefail
objdump="$1" module="$2"
shift 2

headers="$("$objdump" -p "$module")"
imports="$(awk '/DLL Name:/ { print $3 }' <<< "$headers" | sort -u)"
foreign="$(grep -iE '^(lib.*|zlib1|.*-[0-9]+)\.dll$' <<< "$imports" || true)"
if [ -n "$foreign" ]; then
    echo "FAIL $(basename "$module") needs DLLs that Windows does not have: $(tr '\n' ' ' <<< "$foreign")"
    exit 1
fi
echo "ok   $(basename "$module") imports only: $(tr '\n' ' ' <<< "$imports")"

if [ "$#" -gt 0 ]; then
    exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<< "$headers" | sed -n 's/^\s*\[ *[0-9]* *\] //p' | sort)"
    expected="$(printf '%s\n' "$@" | sort)"
    [ "$exports" = "$expected" ] || { echo "FAIL $(basename "$module") exports: $(tr '\n' ' ' <<< "$exports"), expected: $*"; exit 1; }
    echo "ok   $(basename "$module") exports exactly: $*"
fi
