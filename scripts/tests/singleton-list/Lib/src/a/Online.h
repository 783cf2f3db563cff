#pragma once

class COnline {
public:
    static COnline* get();
};

class CKept {
    struct TRow {
        int a;
    };

public:
    // The live one, the last constructed.
    static CKept* sLive;
};

class COther {
    static CKept* sBorrowed;
    static COther* Make(int size);
};
