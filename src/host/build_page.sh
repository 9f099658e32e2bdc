#!/usr/bin/env bash
# Builds the page into ui/dist for embedding: installs its npm packages when the
# lock file changed since the last install, then runs the Vite build.
set -euo pipefail
ui=$1
cd "$ui"
sum=$(sha256sum < package-lock.json)
if [ ! -f node_modules/.bootstrap-lock-sum ] || [ "$(cat node_modules/.bootstrap-lock-sum)" != "$sum" ]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$sum" > node_modules/.bootstrap-lock-sum
fi
npm run --silent build >/dev/null
