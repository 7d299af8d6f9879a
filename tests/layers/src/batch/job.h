/*
 * Describes a job by its size, 0 unless set, and declares its width.
 */
#pragma once

struct Job {
    int size = 0;
};
int jobWidth(const Job& job);
