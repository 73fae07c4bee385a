#!/usr/bin/env python3
"""Both directions of the sealed values and the key chain between this program's code (the
crypto tool given as argument) and the independent implementation in kofra_reference.py, on
fresh random keys, nonces, labels and lengths."""
import json
import os
import secrets
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kofra_reference as ref  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import ec  # noqa: E402


class Tool:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, **request):
        self.proc.stdin.write(json.dumps(request) + "\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def close(self):
        self.proc.stdin.close()
        assert self.proc.wait(timeout=10) == 0


def main():
    ref.self_check()
    tool = Tool(sys.argv[1])
    checked = 0
    for size in [1, 2, 12, 13, 31, 32, 33, 64, 255, 1000, 4096]:
        key = secrets.token_bytes(32)
        plain = secrets.token_bytes(size)
        label = "kofra:item:" + secrets.token_hex(8) + ":" + str(size % 3 + 1)
        # Python seals (both forms), C++ opens.
        for nonce_size in (24, 12):
            if nonce_size == 12 and size < 13:
                continue
            sealed = ref.seal(key, plain, label, secrets.token_bytes(nonce_size))
            got = tool.ask(op="open", key=key.hex(), sealed=sealed.hex(), label=label)
            assert got.get("plaintext") == plain.hex(), (size, nonce_size, got)
            wrong = tool.ask(op="open", key=key.hex(), sealed=sealed.hex(), label=label + "!")
            assert wrong == {"error": "the vault could not be decrypted"}, wrong
        # C++ seals, Python opens.
        got = tool.ask(op="seal", key=key.hex(), plaintext=plain.hex(), label=label)
        sealed = bytes.fromhex(got["sealed"])
        assert len(sealed) == size + 40
        assert ref.open_sealed(key, sealed, label) == plain
        checked += 1

    for _ in range(8):
        device = ec.generate_private_key(ec.SECP256R1())
        scalar = ref.scalar_bytes(device)
        point = ref.point_bytes(device.public_key())
        assert tool.ask(op="public_point", scalar=scalar.hex()) == {"point": point.hex()}
        other = ec.generate_private_key(ec.SECP256R1())
        shared = other.exchange(ec.ECDH(), device.public_key())
        got = tool.ask(op="ecdh", scalar=scalar.hex(), point=ref.point_bytes(other.public_key()).hex())
        assert got == {"shared": shared.hex()}, got
        access_key = secrets.token_bytes(32)
        label = "kofra:device-ak:v1:" + secrets.token_hex(18)
        wrapped = ref.wrap_access_key(point, access_key, label, ec.generate_private_key(ec.SECP256R1()),
                                      secrets.token_bytes(24))
        got = tool.ask(op="unwrap", scalar=scalar.hex(), wrapped=wrapped.hex(), label=label)
        assert got == {"key": access_key.hex()}, got
        checked += 1

    tool.close()
    print(f"cross-checked {checked} cases")


if __name__ == "__main__":
    main()
