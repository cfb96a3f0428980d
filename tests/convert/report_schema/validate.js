// Checks JSON files against a JSON schema (draft 2020-12) with Ajv:
// `node validate.js SCHEMA FILE...`. Prints one JSON line per file with whether it is valid and
// the schema's complaints, and exits 1 when any file is not valid.
'use strict';
const fs = require('fs');
const Ajv2020 = require('ajv/dist/2020');

const [schemaFile, ...files] = process.argv.slice(2);
const ajv = new Ajv2020({ allErrors: true, strict: true });
const validate = ajv.compile(JSON.parse(fs.readFileSync(schemaFile, 'utf8')));
let failed = false;
for (const file of files) {
  let valid = false;
  let errors = [];
  try {
    valid = validate(JSON.parse(fs.readFileSync(file, 'utf8')));
    errors = (validate.errors || []).map((e) => `${e.instancePath} ${e.message}`);
  } catch (error) {
    errors = [String(error)];
  }
  failed = failed || !valid;
  console.log(JSON.stringify({ file, valid, errors }));
}
process.exit(failed ? 1 : 0);
