# Sourced by the benches that hide a large file through marrowvale-cmd: a work
# folder under $TMPDIR with a new vault, the unlock request, a source of random
# bytes, and a prepare step that puts a fresh copy of it in place with no blob
# of an earlier run and nothing left unwritten.
#
# Expects: build, size_mib. Sets: cmd, work, files, key, unlock, and writes
# $work/master.bin and $work/prepare-hide.sh (which also removes copy.bin,
# copy.age and restored.bin for the benches that make them).
cmd=$(realpath "$build/marrowvale-cmd")
work=$(mktemp -d "${TMPDIR:-/tmp}/mv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
files=$XDG_DATA_HOME/com.ostrinaworks.app/vault/files

key='correct horse battery staple'
unlock=$(printf '{"cmd":"unlock","args":{"key":"%s"}}' "$key")
printf '{"cmd":"create_vault","args":{"key":"%s"}}\n' "$key" | "$cmd" >/dev/null

echo "writing a ${size_mib} MiB file of random bytes" >&2
head -c $((size_mib << 20)) /dev/urandom >"$work/master.bin"

cat >"$work/prepare-hide.sh" <<PREPARE
rm -f "$files"/*.vq "$files"/*.part "$work/copy.bin" "$work/copy.age" "$work/restored.bin"
cp "$work/master.bin" "$work/src.bin"
sync
PREPARE
