// Keeps the application library non-empty while its parts land one by one.
