// Seven one-line functions, each returning its own constant from 6 to 12.
int Six() { return 6; }
int Seven() { return 7; }
int Eight() { return 8; }
int Nine() { return 9; }
int Ten() { return 10; }
int Eleven() { return 11; }
int Twelve() { return 12; }
