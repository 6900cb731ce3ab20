/* A plug-in for callnative tests. Hello answers "Hello, PARAM" in memory that Delete frees; built
   once with Delete and once without. Loading it appends the library's path to the file that the
   environment variable CORVANE_PLUGIN_LOADS names, so that a test sees which copies were loaded. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char* Hello(const char* param) {
    static const char greeting[] = "Hello, ";
    char* text = malloc(sizeof greeting + strlen(param));
    if (text) {
        strcpy(text, greeting);
        strcat(text, param);
    }
    return text;
}

const char* Nothing(const char* param) {
    (void)param;
    return NULL;
}

#ifndef PLUGIN_WITHOUT_DELETE
void Delete(const char* text) {
    free((void*)text);
}
#endif

__attribute__((constructor)) static void RecordLoad(void) {
    const char* file = getenv("CORVANE_PLUGIN_LOADS");
    Dl_info info;
    if (!file || !dladdr((void*)&Hello, &info) || !info.dli_fname) return;
    FILE* out = fopen(file, "a");
    if (!out) return;
    fprintf(out, "%s\n", info.dli_fname);
    fclose(out);
}
