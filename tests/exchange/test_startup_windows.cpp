// What the program shows at its start, shown as the program shows it: the database
// manager's first run with its wizard and its message, and a profile that does not
// connect; the splash covers none of them and comes back when they have gone. And
} // namespace
