# Sourced by the benches that time marrowvale-cmd on one vault, after they set
# `build`: `cmd`, a private `work` folder (removed at exit) holding the
# runner's data and runtime folders, the `vault` folder, the vault's `key`, a
# `new_key` to change it to, and `unlock`, the request that opens it.
cmd=$(realpath "$build/marrowvale-cmd")
work=$(mktemp -d "${TMPDIR:-/tmp}/mv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
vault=$XDG_DATA_HOME/com.ostrinaworks.app/vault

key='correct horse battery staple'
new_key='a new key for the bench'
unlock=$(printf '{"cmd":"unlock","args":{"key":"%s"}}' "$key")
