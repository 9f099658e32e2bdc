#!/usr/bin/python3
"""Opens a vault written by marrowvale-cmd using only the published format:
Argon2id (python3-argon2) and AES-256-GCM (python3-cryptography), none of the
project's own code: the header, the index, a blob and a thumbnail file, and
the stream golden files in tests/data/stream.
Usage: independent_reader.py PATH/TO/marrowvale-cmd"""
import json
import os
import re
import subprocess
import sys
import tempfile
from base64 import b64decode

from argon2.low_level import Type, hash_secret_raw
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

KEY_LABEL = b"marrowvale.key.wrap"
INDEX_LABEL = b"marrowvale.index.seal"
USER_KEY = "Sete anões & 1 chave"
STREAM_MAGIC = b"VQF1"
CHUNK = 1 << 20
TAG = 16
THUMBNAIL_MARKER = b"MVthmb"
GOLDENS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "stream")

HEADER_LAYOUT = re.compile(
    r'\{\n'
    r'  "version": 1,\n'
    r'  "m_cost": 65536,\n'
    r'  "t_cost": 3,\n'
    r'  "p_cost": 4,\n'
    r'  "salt": "[A-Za-z0-9+/]{22}==",\n'
    r'  "nonce": "[A-Za-z0-9+/]{16}",\n'
    r'  "wrapped_key": "[A-Za-z0-9+/]{64}"\n'
    r'\}\Z')


def run(cmd_path, home, requests):
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_RUNTIME_DIR=os.path.join(home, "run"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    text = "".join(json.dumps(r) + "\n" for r in requests)
    out = subprocess.run([cmd_path], input=text.encode(), env=env, capture_output=True, check=True)
    return [json.loads(line) for line in out.stdout.decode().splitlines()]


def read_stream(data, key, aad):
    """The plaintext of a protected stream; raises on any fault."""
    assert data[:4] == STREAM_MAGIC, "magic"
    prefix, rest = data[4:11], data[11:]
    stored = CHUNK + TAG
    count = max(1, -(-len(rest) // stored))
    assert len(rest) >= TAG and (len(rest) - (count - 1) * stored) >= TAG, "length"
    plain = b""
    for i in range(count):
        last = i == count - 1
        nonce = prefix + i.to_bytes(4, "big") + (b"\x01" if last else b"\x00")
        plain += AESGCM(key).decrypt(nonce, rest[i * stored:(i + 1) * stored], aad)
    return plain


def check_goldens():
    key, aad = bytes(range(32)), b"0123456789abcdef0123456789abcdef"
    read = lambda name: open(os.path.join(GOLDENS, name), "rb").read()
    assert read_stream(read("empty.vq"), key, aad) == b""
    assert read_stream(read("hello.vq"), key, aad) == b"hello"
    assert read_stream(read("two_chunks.vq"), key, aad) == bytes(n % 251 for n in range(CHUNK + 5))
    for name in ("truncated.vq", "swapped.vq", "extended.vq", "flipped.vq", "header_only.vq", "lone_last.vq"):
        try:
            read_stream(read(name), key, aad)
        except Exception:
            continue
        raise AssertionError(name + " was read")


def bmp(width, height):
    """A 24-bit BMP of a colour ramp, made by hand."""
    rows = b""
    for y in range(height):
        line = b"".join(bytes(((x * 40) % 256, (y * 60) % 256, 128)) for x in range(width))
        rows += line + b"\0" * ((4 - len(line) % 4) % 4)
    header = b"BM" + (54 + len(rows)).to_bytes(4, "little") + b"\0\0\0\0" + (54).to_bytes(4, "little")
    info = ((40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little") +
            (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + b"\0" * 24)
    return header + info + rows


def main():
    cmd_path = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        answers = run(cmd_path, home, [{"cmd": "create_vault", "args": {"key": USER_KEY}}])
        assert answers == [{"ok": None}], answers
        vault = os.path.join(home, "data", "com.ostrinaworks.app", "vault")

        raw = open(os.path.join(vault, "vault.json"), "rb").read()
        assert HEADER_LAYOUT.match(raw.decode("utf-8")), raw
        header = json.loads(raw)
        kek = hash_secret_raw(USER_KEY.encode("utf-8"), b64decode(header["salt"], validate=True),
                              time_cost=header["t_cost"], memory_cost=header["m_cost"],
                              parallelism=header["p_cost"], hash_len=32, type=Type.ID, version=19)
        master = AESGCM(kek).decrypt(b64decode(header["nonce"]), b64decode(header["wrapped_key"]), KEY_LABEL)
        assert len(master) == 32

        sealed = open(os.path.join(vault, "index.vq"), "rb").read()
        plain = AESGCM(master).decrypt(sealed[:12], sealed[12:], INDEX_LABEL)
        assert plain == b'{"version":2,"folders":[],"entries":[]}', plain

        # A hidden picture: its blob and its thumbnail file open with the file key.
        picture = os.path.join(home, "ramp.bmp")
        content = bmp(8, 6)
        open(picture, "wb").write(content)
        answers = run(cmd_path, home, [{"cmd": "unlock", "args": {"key": USER_KEY}},
                                       {"cmd": "hide_file", "args": {"path": picture}}])
        file_id = answers[1]["ok"]["id"]
        answers = run(cmd_path, home, [{"cmd": "unlock", "args": {"key": USER_KEY}},
                                       {"cmd": "thumbnail", "args": {"id": file_id}}])
        assert answers[1]["ok"].startswith("data:image/jpeg;base64,"), answers
        sealed = open(os.path.join(vault, "index.vq"), "rb").read()
        index = json.loads(AESGCM(master).decrypt(sealed[:12], sealed[12:], INDEX_LABEL))
        entry = index["entries"][0]
        assert entry["id"] == file_id and entry["size"] == len(content), entry
        file_key = b64decode(entry["key"], validate=True)
        files = os.path.join(vault, "files")
        blob = open(os.path.join(files, file_id + ".vq"), "rb").read()
        assert read_stream(blob, file_key, file_id.encode()) == content
        thumb = open(os.path.join(files, file_id + ".thumb"), "rb").read()
        jpeg = read_stream(thumb, file_key, file_id.encode() + THUMBNAIL_MARKER)
        assert jpeg[:2] == b"\xff\xd8" and b64decode(answers[1]["ok"].split(",", 1)[1]) == jpeg

    check_goldens()
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
