"""Holds idle keep-alive connections and slow, unfinished requests open,
then times fresh /health requests. Prints figures; asserts nothing."""
import socket
import sys
import threading
import time

host, port = sys.argv[1], int(sys.argv[2])
held = []

# Idle keep-alive connections: one request answered, then silence.
for _ in range(32):
    s = socket.create_connection((host, port))
    s.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n")
    s.recv(4096)
    held.append(s)

# Slow requests: headers trickle in one byte every 100 ms and never end.
stop = threading.Event()
def trickle():
    s = socket.create_connection((host, port))
    held.append(s)
    for b in b"GET /api/publishEnabled HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 1000:
        if stop.is_set():
            return
        s.send(bytes([b]))
        time.sleep(0.1)
threads = [threading.Thread(target=trickle, daemon=True) for _ in range(8)]
for t in threads:
    t.start()
time.sleep(0.5)

samples = []
for _ in range(200):
    t0 = time.perf_counter()
    s = socket.create_connection((host, port))
    s.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    data = b""
    while True:
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    s.close()
    samples.append((time.perf_counter() - t0) * 1000)
    assert b"200 OK" in data.split(b"\r\n", 1)[0], data[:80]
stop.set()
samples.sort()
print(f"/health over 200 fresh connections: median {samples[100]:.2f} ms, "
      f"p99 {samples[197]:.2f} ms, max {samples[-1]:.2f} ms")
for s in held:
    s.close()
