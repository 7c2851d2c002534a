// An HTTP/2 node for the client tests: it answers every request with a JSON
// description of what arrived, so the tests can see the protocol the client
// chose and the exact headers and body. Prints its port, then one line a
// request ("METHOD path") as it arrives. A request whose path starts with
// "/refuse/" is read whole and its stream then refused (REFUSED_STREAM), as
// a proxy refuses one whose node went away; "/http1-only/" is refused with
// HTTP_1_1_REQUIRED.
'use strict';
const fs = require('fs');
const http2 = require('http2');

const [certFile, keyFile] = process.argv.slice(2);
const server = http2.createSecureServer(
  { cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile), allowHTTP1: true },
  (req, res) => {
    console.log(`${req.method} ${req.url}`);
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      if (req.url.startsWith('/refuse/')) {
        req.stream.close(http2.constants.NGHTTP2_REFUSED_STREAM);
        return;
      }
      if (req.url.startsWith('/http1-only/')) {
        req.stream.close(http2.constants.NGHTTP2_HTTP_1_1_REQUIRED);
        return;
      }
      const description = {
        version: req.httpVersion,
        method: req.method,
        path: req.url,
        headers: req.headers,
        body: Buffer.concat(chunks).toString('utf8'),
      };
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify(description));
    });
  });
server.listen(0, '127.0.0.1', () => console.log(String(server.address().port)));
