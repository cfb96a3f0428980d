// Validates glTF files with the Khronos glTF-Validator: `node validate.js FILE...`. Prints one
// JSON line per file with the counts of errors, warnings, infos and hints and the messages of
// the errors, and exits 1 when any file has an error.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const directory = path.dirname(file);
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        fs.readFile(path.join(directory, decodeURIComponent(uri)), (error, data) =>
          error ? reject(error.toString()) : resolve(new Uint8Array(data)));
      }),
  });
  const issues = report.issues;
  const errors = issues.messages.filter((m) => m.severity === 0);
  return {
    file,
    errors: issues.numErrors,
    warnings: issues.numWarnings,
    infos: issues.numInfos,
    hints: issues.numHints,
    messages: errors.map((m) => `${m.code} ${m.pointer || ''}: ${m.message}`),
  };
}

(async () => {
  let failed = false;
  for (const file of process.argv.slice(2)) {
    try {
      const result = await validate(file);
      failed = failed || result.errors > 0;
      console.log(JSON.stringify(result));
    } catch (error) {
      failed = true;
      console.log(JSON.stringify({ file, errors: 1, messages: [String(error)] }));
    }
  }
  process.exit(failed ? 1 : 0);
})();
