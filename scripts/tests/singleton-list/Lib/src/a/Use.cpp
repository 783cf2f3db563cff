// CSingleton<CInComment> in a comment names nothing.
#include "a/Online.h"

template <class T>
T& One() {
    return CSingleton<T>::Get();
}

const char* kText = "CSingleton<CInString>";

void Use() {
    CSingleton<CLibrary>::Get().Read();
    CSingleton< CMixer >::GetPointer();
}
