// Starts the reference PDS and an in-memory PLC directory on loopback for
// end-to-end tests. Prints one READY line to stdout, then runs until
// SIGTERM/SIGINT and removes its temp directory on the way out.
//
// Env: REFPDS_PDS_PORT, REFPDS_PLC_PORT (free ports when unset),
//      REFPDS_ADMIN_PASSWORD (default "refpds-admin").

import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const HOST = '127.0.0.1';
const DEFAULT_ADMIN_PASSWORD = 'refpds-admin';

function fail(message) {
  process.stderr.write(`refpds: ${message}\n`);
  process.exit(1);
}

function portFromEnv(name) {
  const raw = process.env[name];
  if (raw === undefined || raw === '') return null;
  const port = Number(raw);
  if (!Number.isInteger(port) || port < 1 || port > 65535) {
    fail(`${name} is not a port: ${raw}`);
  }
  return port;
}

// Asks the kernel for a free loopback port. Another process could take it
// before we bind, but the PDS must know its port up front for its public URL.
function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, HOST, () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// Both packages call app.listen(port), which binds every interface.
function bindToLoopback(app) {
  const listen = app.listen.bind(app);
  app.listen = (port, ...rest) => listen(port, HOST, ...rest);
}

function secp256k1PrivateKeyHex() {
  const { privateKey } = crypto.generateKeyPairSync('ec', {
    namedCurve: 'secp256k1',
  });
  const d = privateKey.export({ format: 'jwk' }).d;
  return Buffer.from(d, 'base64url').toString('hex').padStart(64, '0');
}

const plcPortEnv = portFromEnv('REFPDS_PLC_PORT');
const pdsPortEnv = portFromEnv('REFPDS_PDS_PORT');

// Both servers log through pino to stdout when LOG_ENABLED is set; keep
// stdout for the READY line. The loggers read this at load time, hence the
// dynamic imports.
if (process.env.LOG_ENABLED) process.env.LOG_DESTINATION ??= '/dev/stderr';
const { PDS, envToCfg, envToSecrets } = await import('@atproto/pds');
const plcModule = await import('@did-plc/server');
const { PlcServer, Database: PlcDatabase } = plcModule.default ?? plcModule;

const plcPort = plcPortEnv ?? (await freePort());
const pdsPort = pdsPortEnv ?? (await freePort());
const adminPassword =
  process.env.REFPDS_ADMIN_PASSWORD || DEFAULT_ADMIN_PASSWORD;

const tmpDir = await fs.mkdtemp(path.join(os.tmpdir(), 'refpds-'));
const dataDir = path.join(tmpDir, 'data');
const blobDir = path.join(tmpDir, 'blobs');
await fs.mkdir(dataDir, { recursive: true });
await fs.mkdir(blobDir, { recursive: true });

let plc = null;
let pds = null;
let stopping = false;

// After a failed start the servers may be half up; their shutdown errors
// then say nothing new and are not reported.
async function stop(code) {
  if (stopping) return;
  stopping = true;
  for (const server of [pds, plc]) {
    if (!server) continue;
    try {
      await server.destroy();
    } catch (err) {
      if (code === 0) {
        process.stderr.write(`refpds: shutdown: ${err?.stack ?? err}\n`);
        code = 1;
      }
    }
  }
  await fs.rm(tmpDir, { recursive: true, force: true });
  process.exit(code);
}

process.on('SIGTERM', () => stop(0));
process.on('SIGINT', () => stop(0));

try {
  plc = PlcServer.create({ db: PlcDatabase.mock(), port: plcPort });
  bindToLoopback(plc.app);
  await plc.start();

  // Only what the tests rely on; anything else stays at the package's
  // defaults, and nothing is read from the ambient PDS_* variables.
  const env = {
    port: pdsPort,
    hostname: 'localhost',
    // Lets the PDS run on plain http (its OAuth routes insist on https
    // otherwise) and fetch from loopback.
    devMode: true,
    serviceHandleDomains: ['.test'],
    dataDirectory: dataDir,
    blobstoreDiskLocation: blobDir,
    blobstoreDiskTmpLocation: path.join(tmpDir, 'blobs-tmp'),
    didPlcUrl: `http://${HOST}:${plcPort}`,
    inviteRequired: true,
    crawlers: [],
    rateLimitsEnabled: false,
    // No appview, mod or report service, no email: records are validated
    // against the lexicons bundled with the PDS.
    adminPassword,
    jwtSecret: crypto.randomBytes(32).toString('hex'),
    dpopSecret: crypto.randomBytes(32).toString('hex'),
    // Repo signing keys are made per account by the PDS itself.
    plcRotationKeyK256PrivateKeyHex: secp256k1PrivateKeyHex(),
  };
  pds = await PDS.create(envToCfg(env), envToSecrets(env));
  bindToLoopback(pds.app);
  await pds.start();
} catch (err) {
  process.stderr.write(`refpds: start: ${err?.stack ?? err}\n`);
  await stop(1);
}

process.stdout.write(
  `READY pds=http://${HOST}:${pdsPort} plc=http://${HOST}:${plcPort}\n`,
);
