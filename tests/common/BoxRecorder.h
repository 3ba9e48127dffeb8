// Answers the application's boxes in a test and keeps each request for the test to check.
#pragma once

#include "TApplication.h"

#include <vector>

class BoxRecorder
{
public:
    // answer: the index of the button that the recorder presses in every box.
    explicit BoxRecorder(TApplication &application, int answer = 0)
    {
        application.SetMessageBoxHook([this, answer](const TMessageBoxRequest &request) {
            boxes.push_back(request);
            return answer;
        });
    }

    std::vector<TMessageBoxRequest> boxes;
};
