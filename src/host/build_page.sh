#!/usr/bin/env bash
# Builds the page into ui/dist for embedding: installs its npm packages when the
# lock file changed since the last install, then runs the Vite build unless
# ui/dist was already built from these very inputs (by another build folder).
set -euo pipefail
ui=$1
cd "$ui"
sum=$(sha256sum < package-lock.json)
if [ ! -f node_modules/.bootstrap-lock-sum ] || [ "$(cat node_modules/.bootstrap-lock-sum)" != "$sum" ]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$sum" > node_modules/.bootstrap-lock-sum
fi
sources=(src)
[ -d public ] && sources+=(public)
inputs=$( { find "${sources[@]}" -type f -print0 | sort -z | xargs -0 sha256sum
            sha256sum index.html package.json package-lock.json vite.config.ts tsconfig.json; } | sha256sum)
# In dist/ itself, which each Vite build empties first: the record goes with
# the page it describes. embed_assets.py leaves it out.
built=dist/.inputs-sum
if [ -f dist/index.html ] && [ -f "$built" ] && [ "$(cat "$built")" = "$inputs" ]; then
  exit 0
fi
rm -f "$built"
npm run --silent build >/dev/null
echo "$inputs" > "$built"
