# The R xts side of bench/compare.
#
#   Rscript xts_merge.R DIR REPEATS
#
# Loads DIR/series*.csv as xts series indexed by their minute stamps (not timed), then merges them under each rule
# and prints "RULE SECONDS ROWS", SECONDS the median of REPEATS runs: an outer join with fill = NA for the
# blank rule, the same followed by na.locf for the previous-value rule, an inner join for common dates.
# An xts series is always ordered oldest first, so its merges are timed without turning them newest first.
suppressPackageStartupMessages(library(xts))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) {
    stop("usage: Rscript xts_merge.R DIR REPEATS")
}
directory <- args[1]
repeats <- as.integer(args[2])

load_series <- function(path) {
    width <- length(strsplit(readLines(path, n = 1), ",")[[1]])
    frame <- read.csv(path, colClasses = c("character", rep("numeric", width - 1)))
    xts(as.matrix(frame[-1]), order.by = as.POSIXct(frame[[1]], format = "%Y-%m-%dT%H:%M", tz = "UTC"))
}

paths <- sort(list.files(directory, pattern = "^series[0-9]+\\.csv$", full.names = TRUE))
series <- lapply(paths, load_series)

rules <- list(
    blank = function() do.call(merge, c(series, list(fill = NA))),
    previous = function() na.locf(do.call(merge, c(series, list(fill = NA)))),
    # xts warns that join applies to two objects, yet joins every one of them inner; the warning is noise.
    common = function() suppressWarnings(do.call(merge, c(series, list(join = "inner"))))
)

for (rule in names(rules)) {
    times <- numeric(repeats)
    rows <- 0
    for (i in seq_len(repeats)) {
        start <- Sys.time()
        merged <- rules[[rule]]()
        # Sys.time() has microseconds; proc.time() elapsed counts in hundredths here.
        times[i] <- as.numeric(difftime(Sys.time(), start, units = "secs"))
        rows <- nrow(merged)
        rm(merged)
    }
    cat(rule, median(times), rows, "\n")
}
