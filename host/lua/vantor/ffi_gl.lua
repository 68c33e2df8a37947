-- vantor.ffi_gl: the GL entry points vantor.ffi calls, through LuaJIT's ffi. They are looked up
-- in the process's global scope, as the C functions' calls are resolved: libGL is made global
-- first (it is loaded already, by the gl module), so a library preloaded before it (a tracer
-- such as apitrace) comes first, for both.
local ffi = require 'ffi'

-- One declaration at a time: a script that declared one of them itself keeps its declaration.
local declarations = {
    'typedef unsigned int GLenum;',
    'typedef unsigned char GLboolean;',
    'typedef int GLint;',
    'typedef unsigned int GLuint;',
    'typedef float GLfloat;',
    'typedef double GLdouble;',
    'void glBegin(GLenum mode);',
    'void glEnd(void);',
    'void glVertex2dv(const GLdouble *v);',
    'void glVertex3dv(const GLdouble *v);',
    'void glVertex4dv(const GLdouble *v);',
    'void glTexCoord1dv(const GLdouble *v);',
    'void glTexCoord2dv(const GLdouble *v);',
    'void glTexCoord3dv(const GLdouble *v);',
    'void glTexCoord4dv(const GLdouble *v);',
    'void glColor3d(GLdouble red, GLdouble green, GLdouble blue);',
    'void glColor4d(GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha);',
    'void glColor3dv(const GLdouble *v);',
    'void glColor4dv(const GLdouble *v);',
    'void glNormal3d(GLdouble x, GLdouble y, GLdouble z);',
    'void glNormal3dv(const GLdouble *v);',
    'void glRasterPos2d(GLdouble x, GLdouble y);',
    'void glRasterPos3d(GLdouble x, GLdouble y, GLdouble z);',
    'void glRasterPos4d(GLdouble x, GLdouble y, GLdouble z, GLdouble w);',
    'void glRasterPos2dv(const GLdouble *v);',
    'void glRasterPos3dv(const GLdouble *v);',
    'void glRasterPos4dv(const GLdouble *v);',
    'void glIndexd(GLdouble c);',
    'void glIndexdv(const GLdouble *c);',
    'void glEdgeFlag(GLboolean flag);',
    'void glEdgeFlagv(const GLboolean *flag);',
    'void glRectd(GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2);',
    'void glRectdv(const GLdouble *v1, const GLdouble *v2);',
    'void glViewport(GLint x, GLint y, GLint width, GLint height);',
    'void glDepthRange(GLdouble near_val, GLdouble far_val);',
    'void glMatrixMode(GLenum mode);',
    'void glTranslated(GLdouble x, GLdouble y, GLdouble z);',
    'void glScaled(GLdouble x, GLdouble y, GLdouble z);',
    'void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z);',
    'void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, '
        .. 'GLdouble near_val, GLdouble far_val);',
    'void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, '
        .. 'GLdouble near_val, GLdouble far_val);',
    'void glLoadMatrixd(const GLdouble *m);',
    'void glMultMatrixd(const GLdouble *m);',
    'void glPushMatrix(void);',
    'void glPopMatrix(void);',
    'void glLoadIdentity(void);',
    'void glEnable(GLenum cap);',
    'void glDisable(GLenum cap);',
    'GLboolean glIsEnabled(GLenum cap);',
    'GLenum glGetError(void);',
    'void glGetDoublev(GLenum pname, GLdouble *params);',
    'void glBindTexture(GLenum target, GLuint texture);',
    'void glLightf(GLenum light, GLenum pname, GLfloat param);',
    'void glLightfv(GLenum light, GLenum pname, const GLfloat *params);',
    'void glMaterialf(GLenum face, GLenum pname, GLfloat param);',
    'void glMaterialfv(GLenum face, GLenum pname, const GLfloat *params);',
    'void glLightModelf(GLenum pname, GLfloat param);',
    'void glLightModelfv(GLenum pname, const GLfloat *params);',
    'void glShadeModel(GLenum mode);',
    'void glColorMaterial(GLenum face, GLenum mode);',
}
for _, declaration in ipairs(declarations) do pcall(ffi.cdef, declaration) end

-- A failure leaves the entry points to the global scope as it is (a process linked with libGL).
pcall(ffi.load, 'libGL.so.1', true)

return ffi.C
