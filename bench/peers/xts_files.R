# The R xts side of bench/compare_tool: reads CSV series (plain or gzip-compressed), merges them on their
# minute stamps with blanks where a series has no row, oldest first, and writes CSV.
#
#   Rscript xts_files.R OUT.csv IN.csv...
suppressPackageStartupMessages(library(xts))

args <- commandArgs(trailingOnly = TRUE)
load_series <- function(path) {
    frame <- read.csv(path, colClasses = "character")
    values <- as.matrix(as.data.frame(lapply(frame[-1], as.numeric), check.names = FALSE))
    xts(values, order.by = as.POSIXct(frame[[1]], format = "%Y-%m-%dT%H:%M", tz = "UTC"))
}
merged <- do.call(merge, c(lapply(args[-1], load_series), list(fill = NA)))
frame <- data.frame(date = format(index(merged), "%Y-%m-%dT%H:%M", tz = "UTC"), coredata(merged),
                    check.names = FALSE)
write.csv(frame, args[1], row.names = FALSE, na = "", quote = FALSE)
