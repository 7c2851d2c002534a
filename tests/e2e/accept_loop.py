"""A listening socket on 127.0.0.1 whose connections are each handed to a
function on a thread of their own, for the test servers written on plain
sockets.

close() ends the accepting thread before the socket goes: shutdown() wakes an
accept() that is waiting, or makes the next one fail, and the thread is
joined. Closing the socket alone would leave a thread that is about to call
accept() with the socket's descriptor number, which the system hands to the
next socket opened: under load that next socket is the following test's
server, and the stale thread would take that server's connections and
answer them as the old server."""

import socket
import threading


class AcceptLoop:
    def __init__(self, handle, backlog=16, reuse_address=False):
        self._handle = handle
        self.socket = socket.socket()
        if reuse_address:
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(backlog)
        self.port = self.socket.getsockname()[1]
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def start(self):
        self._thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            threading.Thread(target=self._handle, args=(connection,), daemon=True).start()

    def close(self):
        try:
            self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        if self._thread.ident is not None:
            self._thread.join(10)
        self.socket.close()
