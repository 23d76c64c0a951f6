// Outer merge of CSV series on their "date" column with nodejs-polars, blanks where a series has no
// row, oldest first:  node polars_merge.js OUT.csv IN.csv... (IN may be gzip-compressed).
const pl = require("nodejs-polars");

const [output, ...inputs] = process.argv.slice(2);
let merged = pl.readCSV(inputs[0]);
for (const path of inputs.slice(1)) {
  merged = merged.join(pl.readCSV(path), { on: "date", how: "full", coalesce: true });
}
merged.sort("date").writeCSV(output);
