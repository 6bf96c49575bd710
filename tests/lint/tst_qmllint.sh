#!/usr/bin/env bash
# Fails when qmllint warns about any QML file of the tree's QML modules: builds Qt's all_qmllint target, whose
# per-module lint targets know each module's files, import paths and resources.
#   tst_qmllint.sh <cmake> <build dir>
set -euo pipefail
cmake=$1
build=$2
exec "$cmake" --build "$build" --target all_qmllint
