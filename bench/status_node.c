/* A node that answers as fast as a socket allows, so the benchmarks time the
 * client and not the server: on 127.0.0.1 at the port given (0: any free
 * one, printed on standard output), every request, whatever it asks, gets
 * the same /api/v1/status reply over HTTP/1.1 and the connection is closed.
 * One connection at a time; it runs until killed.
 *
 *   status_node PORT */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static const char kBody[] =
    "{\"status\":\"running\",\"uptime\":3725,\"peer_count\":4,\"group_count\":2,"
    "\"dht_stats\":{\"PutCount\":12,\"GetCount\":30,\"QueryCount\":7},"
    "\"timestamp\":1760000000,\"mail_stats\":{\"total_messages\":5,\"store_count\":3,"
    "\"fetch_count\":2}}";

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in address = {.sin_family = AF_INET};
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons((unsigned short)(argc > 1 ? atoi(argv[1]) : 0));
  socklen_t length = sizeof address;
  if (bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, (struct sockaddr*)&address, &length) != 0) {
    perror("status_node");
    return 1;
  }
  printf("%d\n", ntohs(address.sin_port));
  fflush(stdout);

  char reply[1024];
  const int reply_length = snprintf(reply, sizeof reply,
                                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                    "Content-Length: %zu\r\nConnection: close\r\n\r\n%s",
                                    sizeof kBody - 1, kBody);
  char request[8192];
  for (;;) {
    const int connection = accept(listener, NULL, NULL);
    if (connection < 0) continue;
    /* Up to the end of the request head; a status request has no body. */
    size_t have = 0;
    while (have < sizeof request - 1) {
      const ssize_t got = recv(connection, request + have, sizeof request - 1 - have, 0);
      if (got <= 0) break;
      have += (size_t)got;
      request[have] = '\0';
      if (strstr(request, "\r\n\r\n") != NULL) break;
    }
    if (send(connection, reply, (size_t)reply_length, MSG_NOSIGNAL) < 0) {
      /* The client went away; nothing to tell it. */
    }
    close(connection);
  }
}
