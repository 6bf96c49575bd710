#!/usr/bin/env bash
# Fails when any C++ file of the tree differs from what clang-format makes of it (.clang-format at the root).
set -euo pipefail
root=$1
cd "$root"
mapfile -d '' files < <(find src tests -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
clang-format --dry-run --Werror "${files[@]}"
echo "clang-format: ${#files[@]} files clean"
