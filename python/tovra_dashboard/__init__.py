"""The file scanner the host runs for its category scans (see file_scanner)."""
