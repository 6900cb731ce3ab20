/* A plug-in for callnative tests. Hello answers "Hello, PARAM", in memory that Delete frees in the
   build with Delete, in a buffer of its own in the build without. Loading it appends the library's path to the file that the
   environment variable CORVANE_PLUGIN_LOADS names, so that a test sees which copies were loaded. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char* Hello(const char* param) {
    static const char greeting[] = "Hello, ";
#ifdef PLUGIN_WITHOUT_DELETE
    /* Without Delete nobody could free the text: it lives as long as the library. */
    static char text[64];
    snprintf(text, sizeof text, "%s%s", greeting, param);
    return text;
#else
    char* text = malloc(sizeof greeting + strlen(param));
    if (text) {
        strcpy(text, greeting);
        strcat(text, param);
    }
    return text;
#endif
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
