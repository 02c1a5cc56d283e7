#pragma once

// How the model layer asks the program to end (after an alert whose only answer is "Quit"). The shell
// provides the real one; tests record the request.
class CVApplicationTerminator {
public:
    virtual ~CVApplicationTerminator() = default;
    virtual void requestTermination() = 0;
};
