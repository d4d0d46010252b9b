#pragma once
// The OpenGL 1.x calls the driver makes, as a table of entry points. The
// driver fills it with the library's own functions; tests wrap single
// entries to record what the driver sends or to answer version and
// extension queries without a context.

#include <GL/gl.h>

namespace ulx::video {

struct SOpenGLCalls
{
    // Queries.
    const GLubyte*(APIENTRY* GetString)(GLenum name);
    void(APIENTRY* GetIntegerv)(GLenum name, GLint* values);
    void(APIENTRY* GetFloatv)(GLenum name, GLfloat* values);
    void(APIENTRY* GetBooleanv)(GLenum name, GLboolean* values);
    GLenum(APIENTRY* GetError)();

    // Capabilities and buffers.
    void(APIENTRY* Enable)(GLenum capability);
    void(APIENTRY* Disable)(GLenum capability);
    void(APIENTRY* Hint)(GLenum target, GLenum mode);
    void(APIENTRY* Viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
    void(APIENTRY* ClearColor)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void(APIENTRY* ClearDepth)(GLdouble depth);
    void(APIENTRY* Clear)(GLbitfield mask);
    void(APIENTRY* DepthMask)(GLboolean on);
    void(APIENTRY* DepthFunc)(GLenum function);
    void(APIENTRY* Flush)();
    void(APIENTRY* PixelStorei)(GLenum name, GLint value);
    void(APIENTRY* ReadBuffer)(GLenum buffer);
    void(APIENTRY* ReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                               GLvoid* pixels);

    // Matrices and clip planes.
    void(APIENTRY* MatrixMode)(GLenum mode);
    void(APIENTRY* LoadMatrixf)(const GLfloat* m);
    void(APIENTRY* LoadIdentity)();
    void(APIENTRY* Translatef)(GLfloat x, GLfloat y, GLfloat z);
    void(APIENTRY* ClipPlane)(GLenum plane, const GLdouble* equation);

    // Materials, lights and fog.
    void(APIENTRY* Materialfv)(GLenum face, GLenum name, const GLfloat* values);
    void(APIENTRY* Materialf)(GLenum face, GLenum name, GLfloat value);
    void(APIENTRY* LightModeli)(GLenum name, GLint value);
    void(APIENTRY* LightModelfv)(GLenum name, const GLfloat* values);
    void(APIENTRY* Lightfv)(GLenum light, GLenum name, const GLfloat* values);
    void(APIENTRY* Lightf)(GLenum light, GLenum name, GLfloat value);
    void(APIENTRY* Fogi)(GLenum name, GLint value);
    void(APIENTRY* Fogf)(GLenum name, GLfloat value);
    void(APIENTRY* Fogfv)(GLenum name, const GLfloat* values);

    // Rasterisation.
    void(APIENTRY* PolygonMode)(GLenum face, GLenum mode);
    void(APIENTRY* ShadeModel)(GLenum mode);
    void(APIENTRY* CullFace)(GLenum face);
    void(APIENTRY* FrontFace)(GLenum mode);
    void(APIENTRY* PointSize)(GLfloat size);
    void(APIENTRY* LineWidth)(GLfloat width);
    void(APIENTRY* AlphaFunc)(GLenum function, GLclampf reference);
    void(APIENTRY* BlendFunc)(GLenum source, GLenum destination);

    // Textures.
    void(APIENTRY* TexParameteri)(GLenum target, GLenum name, GLint value);
    void(APIENTRY* TexParameterf)(GLenum target, GLenum name, GLfloat value);
    void(APIENTRY* TexEnvi)(GLenum target, GLenum name, GLint value);
    void(APIENTRY* BindTexture)(GLenum target, GLuint texture);
};

// The table of the OpenGL library's own functions.
SOpenGLCalls libraryOpenGLCalls();

} // namespace ulx::video
