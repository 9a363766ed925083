// A web server for the fetcher's tests, on 127.0.0.1 only, at a port the system chooses.
// Its routes serve a file, break off, stay silent or fail first, as a real server may.
//   node fetch_server.cjs FOLDER PORT_FILE LOG
const fs = require('fs');
const http = require('http');
const path = require('path');

const [folder, portFile, log] = process.argv.slice(2);
const asked = new Map(); // how often each path was asked for

function file(name) {
  const at = path.join(folder, name);
  return !name.includes('/') && fs.existsSync(at) && fs.statSync(at).isFile()
    ? fs.readFileSync(at) : null;
}

// GET /NAME serves the file NAME of FOLDER (a name without slashes); anything else is 404.
// /truncated/NAME announces the whole length of NAME and sends half of it, then hangs up.
// /silent/ANYTHING is accepted and never answered.
// /failing/N/NAME is answered 503 (Service Unavailable) the first N times it is asked for, then
// serves NAME. Each request is logged to LOG, its path a line.
const server = http.createServer((request, response) => {
  fs.appendFileSync(log, request.url + '\n');
  asked.set(request.url, (asked.get(request.url) || 0) + 1);
  const [, route, failures, name] = request.url.match(/^\/(?:(truncated|silent|failing\/(\d+))\/)?(.*)$/);
  if (route === 'silent')
    return; // the connection stays open, unanswered
  if (failures !== undefined && asked.get(request.url) <= Number(failures)) {
    response.writeHead(503, { 'Content-Type': 'text/plain' });
    return response.end('busy\n');
  }
  const body = file(name);
  if (body === null) {
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    return response.end('not here\n');
  }
  response.writeHead(200, { 'Content-Type': 'application/zip', 'Content-Length': body.length });
  if (route === 'truncated') {
    response.write(body.subarray(0, body.length >> 1));
    return setTimeout(() => request.socket.destroy(), 100);
  }
  response.end(body);
});

// It writes its port to PORT_FILE once it listens. It ends on SIGTERM, and by itself after two
// minutes.
server.listen(0, '127.0.0.1', () => fs.writeFileSync(portFile, `${server.address().port}\n`));
process.on('SIGTERM', () => process.exit(0));
setTimeout(() => process.exit(0), 120 * 1000).unref();
