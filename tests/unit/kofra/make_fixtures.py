#!/usr/bin/env python3
"""Writes fixtures/key_chain.json: sealed values and a whole key chain made by the independent
implementation in kofra_reference.py, for the C++ known-answer tests. Deterministic: every key
and nonce comes from SHA-256 of a name, so running it again gives the same file.

    python3 tests/unit/kofra/make_fixtures.py
"""
import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kofra_reference as ref  # noqa: E402

P256_ORDER = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551


def det(name: str, size: int) -> bytes:
    out = b""
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(f"{name}/{counter}".encode()).digest()
        counter += 1
    return out[:size]


def det_scalar(name: str) -> bytes:
    value = int.from_bytes(det(name, 32), "big") % (P256_ORDER - 1) + 1
    return value.to_bytes(32, "big")


def hx(b: bytes) -> str:
    return b.hex()


def sealed_case(name, key, plaintext, label, nonce_size):
    nonce = det(name + "/nonce", nonce_size)
    return {
        "name": name,
        "key": hx(key),
        "label": label,
        "plaintext": hx(plaintext),
        "sealed": hx(ref.seal(key, plaintext, label, nonce)),
    }


def main():
    ref.self_check()
    v = ref.XCHACHA_VECTOR
    out = {
        "xchacha_vector": {
            "key": hx(v["key"]),
            "nonce": hx(v["nonce"]),
            "aad": hx(v["aad"]),
            "plaintext": hx(v["plaintext"]),
            "ciphertext_and_tag": hx(v["ciphertext"] + v["tag"]),
        }
    }

    key = det("sealed/key", 32)
    out["sealed"] = [
        sealed_case("24-byte nonce", key, b'{"type":"login"}', "kofra:item:abc:1", 24),
        sealed_case("one byte, 41 bytes sealed", key, b"\x07", "kofra:vault:v", 24),
        sealed_case("12-byte nonce", key, b"twelve-byte form!", "kofra:itemkey:x", 12),
        sealed_case("empty label", key, b"no label", "", 24),
        sealed_case("label with non-ASCII text", key, b"\x00\x01\x02", "kofra:item:\u00e9t\u00e9:2", 24),
        sealed_case("12-byte nonce, 13 bytes", key, b"thirteen byte", "kofra:item:y:1", 12),
    ]

    # A device, and the access key an approving device wrapped for it.
    device_scalar = det_scalar("device/scalar")
    device = ref.private_from_scalar(device_scalar)
    device_point = ref.point_bytes(device.public_key())
    device_id = "3f2b8c1e-5a4d-4e7f-9b10-2c3d4e5f6a7b"
    access_key = det("access key", 32)
    ephemeral = ref.private_from_scalar(det_scalar("device/ephemeral"))
    ak_label = "kofra:device-ak:v1:" + device_id
    wrapped_ak = ref.wrap_access_key(device_point, access_key, ak_label, ephemeral, det("ak/nonce", 24))
    assert ref.unwrap_access_key(wrapped_ak, device_scalar, ak_label) == access_key
    wrapped_31 = ref.wrap_access_key(device_point, access_key[:31], ak_label, ephemeral, det("ak31/nonce", 24))
    out["device"] = {
        "device_id": device_id,
        "scalar": hx(device_scalar),
        "public_key": hx(device_point),
        "pairing_code": ref.pairing_code(device_point),
        "access_key": hx(access_key),
        "wrapped_ak": hx(wrapped_ak),
        "wrapped_ak_of_31_bytes": hx(wrapped_31),
    }

    # The chain below the access key: the vault key and three items.
    vault_id = "9a8b7c6d-0000-4000-8000-00000000000a"
    vault_key = det("vault key", 32)
    out["chain"] = {
        "vault_id": vault_id,
        "vault_key": hx(vault_key),
        "wrapped_vault_key": hx(ref.seal(access_key, vault_key, "kofra:vault:" + vault_id, det("vk/nonce", 24))),
        "items": [],
    }
    payloads = [
        ("item-1", 1, 24, {"type": "login", "title": "Example", "urls": ["https://www.example.com/login"],
                           "fields": {"password": "hunter2", "username": "ada"}, "notes": "", "tags": []}),
        ("item-2", 3, 24, {"type": "note", "title": "Schema three", "urls": [], "fields": {}, "notes": "n", "tags": ["t"]}),
        ("item-3", 1, 12, {"title": "Old form", "urls": ["shop.example.co.uk/cart"], "fields": {"password": "x"}}),
    ]
    for item_id, schema, nonce_size, payload in payloads:
        item_key = det(item_id + "/key", 32)
        plain = json.dumps(payload, separators=(",", ":")).encode()
        sealed = ref.seal(item_key, plain, f"kofra:item:{item_id}:{schema}", det(item_id + "/nonce", nonce_size))
        out["chain"]["items"].append({
            "id": item_id,
            "schema_version": schema,
            "item_key": hx(item_key),
            "wrapped_item_key": hx(ref.seal(vault_key, item_key, "kofra:itemkey:" + item_id, det(item_id + "/wik", 24))),
            "nonce": hx(sealed[:nonce_size]),
            "ciphertext": hx(sealed[nonce_size:]),
            "payload": plain.decode(),
        })

    codes = []
    for i in range(6):
        point = ref.point_bytes(ref.private_from_scalar(det_scalar(f"pairing/{i}")).public_key())
        codes.append({"public_key": hx(point), "code": ref.pairing_code(point)})
    out["pairing_codes"] = codes

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "key_chain.json")
    with open(path, "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
