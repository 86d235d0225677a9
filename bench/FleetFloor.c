/* The floor of the fleet figure: the least a program can do to write a fleet
 * through the device library. JOBS threads take the devices in turn from a
 * shared counter; each device is one ConnectA, the eight ADC_SetRangeCal
 * calls in range order and a Disconnect. No file, no conversion, no report.
 * Exit status 0 when every device took all eight.
 *
 *   tarnwick-bench-fleet-floor JOBS HOST...
 */
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>

/* The library's own header is C++; these are its three calls as C sees them. */
uint32_t ConnectA(const char* host, int32_t reserved);
void Disconnect(uint32_t handle);
uint32_t ADC_SetRangeCal(uint32_t handle, int32_t range, double scale, double offset);

enum { RangeCount = 8, MaxJobs = 64 };

static char** hosts;
static int hostCount;
static atomic_int nextDevice;
static atomic_int failures;

static int writeDevice(const char* host) {
    const uint32_t handle = ConnectA(host, 0);
    if (handle == 0) {
        return 0;
    }
    int written = 1;
    for (int32_t range = 0; range < RangeCount; ++range) {
        if (ADC_SetRangeCal(handle, range, 1.0, 0.0) != 0) {
            written = 0;
        }
    }
    Disconnect(handle);
    return written;
}

static void* writeDevices(void* unused) {
    (void)unused;
    for (;;) {
        const int device = atomic_fetch_add(&nextDevice, 1);
        if (device >= hostCount) {
            return NULL;
        }
        if (!writeDevice(hosts[device])) {
            atomic_fetch_add(&failures, 1);
        }
    }
}

int main(int argc, char** argv) {
    if (argc < 3) {
        return 64;
    }
    const int jobs = atoi(argv[1]);
    if (jobs < 1 || jobs > MaxJobs) {
        return 64;
    }
    hosts = argv + 2;
    hostCount = argc - 2;
    pthread_t threads[MaxJobs];
    for (int job = 0; job < jobs; ++job) {
        if (pthread_create(&threads[job], NULL, writeDevices, NULL) != 0) {
            return 1;
        }
    }
    for (int job = 0; job < jobs; ++job) {
        pthread_join(threads[job], NULL);
    }
    return atomic_load(&failures) == 0 ? 0 : 1;
}
