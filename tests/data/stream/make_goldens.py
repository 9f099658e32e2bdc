#!/usr/bin/python3
"""Writes the stream-format golden files beside this script, from the format's
description alone (python3-cryptography's AES-256-GCM), so that the C++ reader
is checked against files it did not write.

    "VQF1" || nonce prefix (7 bytes) || chunk 0 || chunk 1 || ...
    chunk i = AES-256-GCM(key, prefix || BE32(i) || last, plaintext[i MiB ...], aad = id)

Every file uses KEY, PREFIX and ID below; the plaintext of byte n is n % 251.
Run it again only to change the format on purpose: the files are committed."""
import os

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

MAGIC = b"VQF1"
CHUNK = 1 << 20
KEY = bytes(range(32))
PREFIX = bytes([0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6])
ID = "0123456789abcdef0123456789abcdef"


def plaintext(size):
    return bytes(n % 251 for n in range(size))


def chunk(index, last, data):
    nonce = PREFIX + index.to_bytes(4, "big") + (b"\x01" if last else b"\x00")
    return AESGCM(KEY).encrypt(nonce, data, ID.encode())


def flip(data, at):
    return data[:at] + bytes([data[at] ^ 0x01]) + data[at + 1:]


def stream(data):
    parts = [data[i:i + CHUNK] for i in range(0, len(data), CHUNK)] or [b""]
    return MAGIC + PREFIX + b"".join(chunk(i, i == len(parts) - 1, p) for i, p in enumerate(parts))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    two = plaintext(CHUNK + 5)
    first, second = chunk(0, False, two[:CHUNK]), chunk(1, True, two[CHUNK:])
    files = {
        "empty.vq": stream(b""),
        "hello.vq": stream(b"hello"),
        "two_chunks.vq": MAGIC + PREFIX + first + second,
        # Cut where a chunk ends: the first chunk is not marked last.
        "truncated.vq": MAGIC + PREFIX + first,
        # Both chunks present, in the wrong order.
        "swapped.vq": MAGIC + PREFIX + second + first,
        # A whole chunk after the one marked last.
        "extended.vq": MAGIC + PREFIX + first + second + chunk(2, True, b"more"),
        # The header and no chunk at all: even an empty plaintext has one.
        "header_only.vq": MAGIC + PREFIX,
        # The last chunk of a two-chunk stream without the one before it.
        "lone_last.vq": MAGIC + PREFIX + second,
        # One bit of the first chunk's ciphertext changed.
        "flipped.vq": MAGIC + PREFIX + flip(first, 12345) + second,
    }
    for name, data in files.items():
        with open(os.path.join(here, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
