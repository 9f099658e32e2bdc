# Sourced by the benches that time marrowvale-cmd on one vault, after they set
# `build`: `cmd`, a private `work` folder (removed at exit) holding the
# runner's data and runtime folders, the `vault` folder, the vault's `key`, a
# `new_key` to change it to, `unlock`, the request that opens it, and
# `hide_mixed_vault MiB`, which creates the vault and hides that much in it.
cmd=$(realpath "$build/marrowvale-cmd")
work=$(mktemp -d "${TMPDIR:-/tmp}/mv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
vault=$XDG_DATA_HOME/com.ostrinaworks.app/vault

key='correct horse battery staple'
new_key='a new key for the bench'
unlock=$(printf '{"cmd":"unlock","args":{"key":"%s"}}' "$key")

# Creates the vault and hides MiB of random data in it: one file of half the
# size and 1 MiB files for the other half.
hide_mixed_vault() {
  local size_mib=$1
  printf '{"cmd":"create_vault","args":{"key":"%s"}}\n' "$key" | "$cmd" >/dev/null
  echo "hiding ${size_mib} MiB" >&2
  mkdir "$work/src"
  head -c $((size_mib / 2 << 20)) /dev/urandom >"$work/src/large.bin"
  for i in $(seq 1 $((size_mib - size_mib / 2))); do head -c $((1 << 20)) /dev/urandom >"$work/src/f$i.bin"; done
  {
    echo "$unlock"
    for f in "$work"/src/*; do printf '{"cmd":"hide_file","args":{"path":"%s"}}\n' "$f"; done
  } | "$cmd" | grep -c '"ok"' >/dev/null
  rm -rf "$work/src"
}
