// The high layer: calls down into the low one.
int Low();
int HighValue() { return Low() + 1; }
