/*
 * Builds the driver's call table by taking the addresses of the linked OpenGL library's functions;
 * no GL function is called here, so no context has to be current.
 */
#include "video/opengl/SOpenGLCalls.h"

namespace ulx::video {

SOpenGLCalls libraryOpenGLCalls()
{
    // The members have no default values, so each pointer is indeterminate until assigned below.
    // An entry added to the struct needs its line here too, or calling through it is undefined
    // behaviour.
    SOpenGLCalls c;
    c.GetString = &glGetString;
    c.GetIntegerv = &glGetIntegerv;
    c.GetFloatv = &glGetFloatv;
    c.GetBooleanv = &glGetBooleanv;
    c.GetError = &glGetError;
    c.Enable = &glEnable;
    c.Disable = &glDisable;
    c.Hint = &glHint;
    c.Viewport = &glViewport;
    c.ClearColor = &glClearColor;
    c.ClearDepth = &glClearDepth;
    c.Clear = &glClear;
    c.DepthMask = &glDepthMask;
    c.DepthFunc = &glDepthFunc;
    c.Flush = &glFlush;
    c.PixelStorei = &glPixelStorei;
    c.ReadBuffer = &glReadBuffer;
    c.ReadPixels = &glReadPixels;
    c.MatrixMode = &glMatrixMode;
    c.LoadMatrixf = &glLoadMatrixf;
    c.LoadIdentity = &glLoadIdentity;
    c.Translatef = &glTranslatef;
    c.ClipPlane = &glClipPlane;
    c.Materialfv = &glMaterialfv;
    c.Materialf = &glMaterialf;
    c.LightModeli = &glLightModeli;
    c.LightModelfv = &glLightModelfv;
    c.Lightfv = &glLightfv;
    c.Lightf = &glLightf;
    c.Fogi = &glFogi;
    c.Fogf = &glFogf;
    c.Fogfv = &glFogfv;
    c.PolygonMode = &glPolygonMode;
    c.ShadeModel = &glShadeModel;
    c.CullFace = &glCullFace;
    c.FrontFace = &glFrontFace;
    c.PointSize = &glPointSize;
    c.LineWidth = &glLineWidth;
    c.AlphaFunc = &glAlphaFunc;
    c.BlendFunc = &glBlendFunc;
    c.TexParameteri = &glTexParameteri;
    c.TexParameterf = &glTexParameterf;
    c.TexEnvi = &glTexEnvi;
    c.BindTexture = &glBindTexture;
    // Returned by value: replacing an entry in one table leaves other tables unchanged.
    return c;
}

} // namespace ulx::video
