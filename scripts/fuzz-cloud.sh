#!/usr/bin/env bash
# Fuzzes the cloud service from outside: its request handling over a real SQLite store, then its request
# framing, for FUZZ_SECONDS each (default 60). The targets are fuzz/cloud_requests.cpp and
# fuzz/cloud_framing.cpp, built and run by scripts/fuzz.sh with the others (seeds in fuzz/corpus/<target>).
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/fuzz.sh "${FUZZ_SECONDS:-60}" cloud_requests cloud_framing
