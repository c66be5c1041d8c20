// Entry of orvel-rp-launcher (start-up lands with the shell).
int main() { return 0; }
