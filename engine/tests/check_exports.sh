#!/usr/bin/env bash
# libquon.so exports the engine's interface and no GoogleTest symbol or test seam.
set -euo pipefail
lib="$1"
symbols="$(nm -D --defined-only "$lib")"
status=0
for name in QuonCreateObject QuonDeleteObject QuonDeleteAllObjects QuonIsChildClassOf \
            QuonErrorToString; do
  if ! grep -q "$name" <<<"$symbols"; then
    echo "missing export: $name"
    status=1
  fi
done
if grep -Eiq 'testing|gtest' <<<"$symbols"; then
  echo "GoogleTest symbols exported:"
  grep -Ei 'testing|gtest' <<<"$symbols" | head
  status=1
fi
# Test seams come with the tests' own static engine library, never with libquon.so.
if grep -q 'QuonTest' <<<"$symbols"; then
  echo "test seams exported:"
  grep 'QuonTest' <<<"$symbols" | head
  status=1
fi
# The registry stays internal.
if grep -q 'g_ObjectRegistry' <<<"$symbols"; then
  echo "g_ObjectRegistry is exported"
  status=1
fi
exit $status
