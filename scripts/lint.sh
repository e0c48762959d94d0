#!/usr/bin/env bash
# The static checks, run by scripts/test.sh before anything is built:
#  - includes follow the layer order of docs/ARCHITECTURE.md, and no two
#    units include each other;
#  - product files and functions stay the size scripts/check_sizes.py says;
#  - cppcheck at --enable=warning,performance,portability, with its error
#    checks (among them the cross-file one-definition-rule check), finds
#    nothing;
#  - every C++ file is formatted as .clang-format says (clang-format 14).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$')

echo "Layers: ${#sources[@]} files"
python3 scripts/check_layers.py "${sources[@]}"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t product < <(git ls-files '*.cpp' '*.h' '*.js' '*.py')
else
  mapfile -t product < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.js' -o -name '*.py' \) -print | sed 's|^\./||' | sort)
fi
echo "Sizes: ${#product[@]} files"
python3 scripts/check_sizes.py "${product[@]}"

echo "cppcheck: ${#units[@]} files"
cppcheck --quiet --error-exitcode=1 --std=c++17 --language=c++ -I . \
  --enable=warning,performance,portability --library=googletest \
  --inline-suppr --suppress=missingIncludeSystem "${units[@]}"

echo "clang-format: ${#sources[@]} files"
clang_format=$(command -v clang-format-14 || command -v clang-format)
"$clang_format" --dry-run --Werror "${sources[@]}"
echo "Static checks passed."
