#!/usr/bin/env node
// s3rver for the upload tests, with the two multipart requests it lacks: AbortMultipartUpload
// (DELETE /bucket/key?uploadId=ID) and ListMultipartUploads (GET /bucket?uploads), answered from the
// folder where s3rver keeps the parts of uploads not yet completed.
// For the tests of failures, a key holding "refuse-part-N" has its part N refused every time (403),
// one holding "flaky-part-N" has it refused once per upload (503 SlowDown).
// Arguments: -a ADDRESS -p PORT -d FOLDER --configure-bucket BUCKET [--silent]
'use strict';

const path = require('path');
const fs = require('fs-extra');
const S3rver = require('s3rver');

const args = process.argv.slice(2);
const arg = name => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};
const directory = arg('-d');
fs.ensureDirSync(directory);

const server = new S3rver({
  address: arg('-a'),
  port: Number(arg('-p')),
  directory,
  silent: args.includes('--silent'),
  configureBuckets: [{ name: arg('--configure-bucket'), configs: [] }],
});

const uploadsOf = bucket => path.join(directory, bucket, '._S3rver_uploads');
const escape = s => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const xml = body => '<?xml version="1.0" encoding="UTF-8"?>\n' + body;

const refusedOnce = new Set();
const refusePart = async (ctx, status, code) => {
  // The body is read first, as a real store does: a reply in the middle of it would reach the
  // client as a broken connection instead.
  await new Promise(resolve => ctx.req.on('end', resolve).resume());
  ctx.status = status;
  ctx.type = 'application/xml';
  ctx.body = xml(`<Error><Code>${code}</Code><Message>refused by the test server</Message></Error>`);
};

const multipart = async (ctx, next) => {
  const m = /^\/([^/]+)(?:\/(.*))?$/.exec(ctx.path);
  if (!m) return next();
  const [, bucket, key] = m;
  if (ctx.method === 'PUT' && key && 'partNumber' in ctx.query) {
    const n = String(ctx.query.partNumber);
    const refuse = /refuse-part-(\d+)/.exec(key);
    if (refuse && refuse[1] === n) return refusePart(ctx, 403, 'AccessDenied');
    const flaky = /flaky-part-(\d+)/.exec(key);
    const once = `${ctx.query.uploadId}/${n}`;
    if (flaky && flaky[1] === n && !refusedOnce.has(once)) {
      refusedOnce.add(once);
      return refusePart(ctx, 503, 'SlowDown');
    }
  }
  if (ctx.method === 'DELETE' && key && 'uploadId' in ctx.query) {
    const dir = path.join(uploadsOf(bucket), path.basename(String(ctx.query.uploadId)));
    ctx.type = 'application/xml';
    if (!(await fs.pathExists(dir))) {
      ctx.status = 404;
      ctx.body = xml('<Error><Code>NoSuchUpload</Code></Error>');
      return;
    }
    await fs.remove(dir);
    ctx.status = 204;
    return;
  }
  if (ctx.method === 'GET' && !key && 'uploads' in ctx.query) {
    const prefix = String(ctx.query.prefix || '');
    const top = uploadsOf(bucket);
    const ids = (await fs.pathExists(top)) ? await fs.readdir(top) : [];
    let uploads = '';
    for (const id of ids.sort()) {
      const keyFile = path.join(top, id, 'key');
      if (!(await fs.pathExists(keyFile))) continue;
      const k = (await fs.readFile(keyFile)).toString();
      if (!k.startsWith(prefix)) continue;
      uploads += `<Upload><Key>${escape(k)}</Key><UploadId>${escape(id)}</UploadId></Upload>`;
    }
    ctx.type = 'application/xml';
    ctx.body = xml(
      `<ListMultipartUploadsResult><Bucket>${escape(bucket)}</Bucket>` +
        `<IsTruncated>false</IsTruncated>${uploads}</ListMultipartUploadsResult>`,
    );
    return;
  }
  return next();
};
// Before s3rver's router (the last of its middleware), after its path-style and host handling.
server.middleware.splice(server.middleware.length - 1, 0, multipart);

server.run().catch(err => {
  console.error(err);
  process.exit(1);
});
