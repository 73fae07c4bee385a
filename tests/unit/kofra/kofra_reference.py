"""An independent implementation of the vault's sealed values and key chain, on Python's
`cryptography` package: fixtures for the C++ tests and the other side of the cross-check.

XChaCha20-Poly1305 is built from HChaCha20 (written out here, checked against its published
test vector) and the package's ChaCha20-Poly1305.
"""
import hashlib
import struct

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.exceptions import InvalidTag

MASK = 0xFFFFFFFF


def _rotl(v, n):
    return ((v << n) & MASK) | (v >> (32 - n))


def _quarter(s, a, b, c, d):
    s[a] = (s[a] + s[b]) & MASK
    s[d] = _rotl(s[d] ^ s[a], 16)
    s[c] = (s[c] + s[d]) & MASK
    s[b] = _rotl(s[b] ^ s[c], 12)
    s[a] = (s[a] + s[b]) & MASK
    s[d] = _rotl(s[d] ^ s[a], 8)
    s[c] = (s[c] + s[d]) & MASK
    s[b] = _rotl(s[b] ^ s[c], 7)


def hchacha20(key: bytes, nonce16: bytes) -> bytes:
    assert len(key) == 32 and len(nonce16) == 16
    s = [0x61707865, 0x3320646E, 0x79622D32, 0x6B206574]
    s += list(struct.unpack("<8I", key)) + list(struct.unpack("<4I", nonce16))
    for _ in range(10):
        _quarter(s, 0, 4, 8, 12)
        _quarter(s, 1, 5, 9, 13)
        _quarter(s, 2, 6, 10, 14)
        _quarter(s, 3, 7, 11, 15)
        _quarter(s, 0, 5, 10, 15)
        _quarter(s, 1, 6, 11, 12)
        _quarter(s, 2, 7, 8, 13)
        _quarter(s, 3, 4, 9, 14)
    return struct.pack("<8I", *(s[0:4] + s[12:16]))


def xchacha_seal(key: bytes, nonce24: bytes, plaintext: bytes, aad: bytes) -> bytes:
    """Ciphertext and tag (without the nonce)."""
    sub = hchacha20(key, nonce24[:16])
    return ChaCha20Poly1305(sub).encrypt(b"\0" * 4 + nonce24[16:], plaintext, aad)


def xchacha_open(key: bytes, nonce24: bytes, body: bytes, aad: bytes) -> bytes:
    sub = hchacha20(key, nonce24[:16])
    return ChaCha20Poly1305(sub).decrypt(b"\0" * 4 + nonce24[16:], body, aad)


def seal(key: bytes, plaintext: bytes, label: str, nonce: bytes) -> bytes:
    """A sealed value: 24-byte nonce form, or the 12-byte form when given a 12-byte nonce."""
    if len(nonce) == 24:
        return nonce + xchacha_seal(key, nonce, plaintext, label.encode())
    assert len(nonce) == 12
    return nonce + ChaCha20Poly1305(key).encrypt(nonce, plaintext, label.encode())


def open_sealed(key: bytes, sealed: bytes, label: str) -> bytes:
    if len(sealed) < 41:
        raise ValueError("too short")
    try:
        return xchacha_open(key, sealed[:24], sealed[24:], label.encode())
    except InvalidTag:
        return ChaCha20Poly1305(key).decrypt(sealed[:12], sealed[12:], label.encode())


def hkdf32(ikm: bytes, salt: bytes, info: bytes) -> bytes:
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=salt, info=info).derive(ikm)


def scalar_bytes(private_key) -> bytes:
    return private_key.private_numbers().private_value.to_bytes(32, "big")


def point_bytes(public_key) -> bytes:
    return public_key.public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)


def private_from_scalar(scalar: bytes):
    return ec.derive_private_key(int.from_bytes(scalar, "big"), ec.SECP256R1())


def wrap_access_key(device_point: bytes, access_key: bytes, label: str, ephemeral, nonce: bytes) -> bytes:
    """What an approving device posts as `wrapped_ak`: scheme 2, its ephemeral point, the sealed key."""
    peer = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), device_point)
    shared = ephemeral.exchange(ec.ECDH(), peer)
    eph_point = point_bytes(ephemeral.public_key())
    wrapping = hkdf32(shared, eph_point, b"kofra:device-ak:v1")
    return bytes([2]) + eph_point + seal(wrapping, access_key, label, nonce)


def unwrap_access_key(wrapped: bytes, device_scalar: bytes, label: str) -> bytes:
    assert wrapped[0] == 2 and len(wrapped) > 106
    point = wrapped[1:66]
    peer = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), point)
    shared = private_from_scalar(device_scalar).exchange(ec.ECDH(), peer)
    return open_sealed(hkdf32(shared, point, b"kofra:device-ak:v1"), wrapped[66:], label)


def pairing_code(public_point: bytes) -> str:
    number = int.from_bytes(hashlib.sha256(public_point).digest()[:4], "big")
    return "%06d" % (number % 1000000)


# Published vectors the implementation above must reproduce.
HCHACHA_VECTOR = {
    "key": bytes(range(32)),
    "nonce": bytes.fromhex("000000090000004a0000000031415927"),
    "out": bytes.fromhex("82413b4227b27bfed30e42508a877d73a0f9e4d58a74a853c12ec41326d3ecdc"),
}
XCHACHA_VECTOR = {
    "key": bytes.fromhex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"),
    "nonce": bytes.fromhex("404142434445464748494a4b4c4d4e4f5051525354555657"),
    "aad": bytes.fromhex("50515253c0c1c2c3c4c5c6c7"),
    "plaintext": b"Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.",
    "ciphertext": bytes.fromhex(
        "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39"
        "ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
        "21f9664c97637da9768812f615c68b13b52e"
    ),
    "tag": bytes.fromhex("c0875924c1c7987947deafd8780acf49"),
}


def self_check():
    v = HCHACHA_VECTOR
    assert hchacha20(v["key"], v["nonce"]) == v["out"], "HChaCha20 vector"
    v = XCHACHA_VECTOR
    assert xchacha_seal(v["key"], v["nonce"], v["plaintext"], v["aad"]) == v["ciphertext"] + v["tag"], "XChaCha20-Poly1305 vector"
