// The entry of the link checks: each links one layer's library whole
// against only the layers it may use, so nothing here is ever run.
int main() { return 0; }
