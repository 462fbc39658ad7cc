#!/usr/bin/env bash
# The browser test of the page game: puppeteer-core at the version of the committed lock file,
# Debian's chromium headless, the page served on 127.0.0.1 only.
#   tests/web/run.sh WEB_DIR NATIVE_GAME [ZIP_DIR]
# WEB_DIR holds the built page (index.html, driftmark.js, .wasm, .data); NATIVE_GAME is the
# Linux driftmark that makes and checks the references; ZIP_DIR, the web zip unpacked, which is
# then played as a host serves it.
set -euo pipefail
web_dir=$(realpath "$1")
native=$(realpath "$2")
zip_dir=${3:+$(realpath "$3")}
cd "$(dirname "$0")"
if ! command -v chromium >/dev/null; then
  echo "tests/web: chromium is missing (scripts/deps.sh web-browser installs it)" >&2
  exit 1
fi
# node_modules is made from the lock file, again whenever the lock file changes.
stamp=node_modules/.driftmark-lock
lock=$(sha256sum package-lock.json | cut -c1-64)
if [[ ! -f $stamp || $(cat "$stamp") != "$lock" ]]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$lock" >"$stamp"
fi
DRIFTMARK_WEB_DIR=$web_dir DRIFTMARK_NATIVE=$native DRIFTMARK_ZIP_DIR=$zip_dir \
  timeout 900 node --test --test-concurrency=1 browser_test.mjs touch_test.mjs address_test.mjs \
  offline_test.mjs watch_test.mjs race_test.mjs board_test.mjs
