#!/usr/bin/python3
"""Opens a vault written by marrowvale-cmd using only the published format:
Argon2id (python3-argon2) and AES-256-GCM (python3-cryptography), none of the
project's own code. Usage: independent_reader.py PATH/TO/marrowvale-cmd"""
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
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
