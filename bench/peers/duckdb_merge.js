// Outer merge of CSV series on their "date" column with DuckDB, blanks where a series has no row, oldest
// first:  node duckdb_merge.js OUT.csv IN.csv... (IN may be gzip-compressed).
const { DuckDBInstance } = require("@duckdb/node-api");

const quote = (text) => "'" + text.replaceAll("'", "''") + "'";

async function main() {
  const [output, ...inputs] = process.argv.slice(2);
  const connection = await (await DuckDBInstance.create(":memory:")).connect();
  const tables = inputs.map((path) => "read_csv_auto(" + quote(path) + ")");
  let from = tables[0] + " t0";
  tables.slice(1).forEach((table, i) => {
    from += " FULL OUTER JOIN " + table + " t" + (i + 1) + " USING (date)";
  });
  await connection.run(
    "COPY (SELECT * FROM " + from + " ORDER BY date) TO " + quote(output) + " (HEADER, DELIMITER ',')");
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
